#pragma once
// A button's caption that follows the pedal: it shows what its provider
// says, or its fallback while that is empty. While on screen it asks the
// provider at once and then every 33 ms, and repaints only when the text
// changed; off screen it asks nothing, and shown again it starts empty.
// Without a provider it is a fixed caption and never polls. White, 11 px; a
// text wider than the caption is cut with an ellipsis and carries the whole
// text as its tooltip.
#include "BrellinUI/Foundation/Poller.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace fuzzmoor::ui {

class DynamicCaption final : public QWidget {
    Q_OBJECT

public:
    static constexpr platform::Nanoseconds pollPeriod = std::chrono::milliseconds(33);

    DynamicCaption(std::function<std::string()> provider, std::string fallback, QWidget* parent = nullptr);
    ~DynamicCaption() override;

    /// What the provider said last; empty until the first read of a showing.
    const std::string& text() const { return _text; }
    /// The text or the fallback, whole.
    QString captionText() const;
    /// The caption as drawn at the current width.
    const QString& shownText() const { return _shown; }
    bool isPolling() const { return _poller.isRunning(); }
    /// Paints so far: unchanged text is never repainted.
    int paintCount() const { return _paints; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void read();
    void fit();

    struct Text;

    std::function<std::string()> _provider;
    std::string _fallback;
    std::string _text;
    QString _shown;
    std::unique_ptr<Text> _metrics;
    int _paints = 0;
    brellin::ui::Poller _poller;
};

}  // namespace fuzzmoor::ui
