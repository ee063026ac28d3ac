#pragma once
// The engine's own control panel, one column: Start and Stop with the
// engine's state, the numbers of synths and groups, the render load, the
// node tree and the engine's messages (inline, or each in a window of its
// own), the sample rate and channel counts while the engine is stopped, and
// the master volume and mute.
//
// It reads the engine every 100 ms while on screen and calls the engine's
// operations directly. The configuration values are written back from the
// engine only when they differ, and a value written from the engine never
// counts as the user's change: nothing is sent back to the engine. A
// refused change shows its error until the next reading brings the
// engine's own value back.
#include "BrellinSynth/Engine/Nodes/NodeTreeSnapshot.h"
#include "BrellinUI/Foundation/Poller.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/NodeOutline.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace brellin {
class SynthesisEngine;
}

namespace brellin::ui {

class BrellinMessageBanner;
class BrellinMessageView;
class BrellinNodeTreeView;
class BrellinWindow;
class CPURow;
class Stepper;

class BrellinEngineStatusView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int percentWidth = 56;
    /// Slider steps per decibel: the slider moves the volume in hundredths.
    static constexpr int sliderStepsPerDb = 100;

    BrellinEngineStatusView(std::shared_ptr<SynthesisEngine> engine, std::function<void()> onEngineStarted = {},
                            QWidget* parent = nullptr);
    ~BrellinEngineStatusView() override;

    /// A new panel on `engine` (without a start callback) in a window of its
    /// own, which the caller keeps.
    static std::unique_ptr<BrellinWindow> presentInWindow(std::shared_ptr<SynthesisEngine> engine, std::string title,
                                                          int width, int height);

    /// Reads the engine as a poll does.
    void refreshFromEngine();

    // What the panel shows, for its tests.
    QString stateText() const;
    QPushButton* startStopButton() const { return _startStop; }
    /// Empty while hidden.
    QString startErrorText() const;
    QString configErrorText() const;
    int synthsShown() const;
    int groupsShown() const;
    QString groupsSubtitle() const;
    CPURow* averageRow() const { return _average; }
    CPURow* peakRow() const { return _peak; }

    QAbstractButton* nodeTreeDisclosure() const;
    QPushButton* nodeTreeWindowButton() const { return _treeWindowButton; }
    /// "rootGroup (1) ▸ mainGroup (3)".
    QString nodeTreeSummary() const;
    /// Null while the section is collapsed.
    BrellinNodeTreeView* nodeTreeView() const { return _treeView; }
    BrellinWindow* nodeTreeWindow() const { return _treeWindow.get(); }

    QAbstractButton* messagesDisclosure() const;
    QPushButton* messagesWindowButton() const { return _messagesWindowButton; }
    /// One of the two is shown: the banner while collapsed, the log while expanded.
    BrellinMessageBanner* messageBanner() const { return _banner; }
    BrellinMessageView* messageView() const { return _log; }
    BrellinWindow* messageWindow() const { return _messagesWindow.get(); }

    QWidget* configurationSection() const { return _configuration; }
    double configurationOpacity() const;
    QComboBox* sampleRateMenu() const { return _rateMenu; }
    Stepper* outputStepper() const { return _outputs; }
    Stepper* inputStepper() const { return _inputs; }

    QCheckBox* muteToggle() const { return _mute; }
    QSlider* volumeSlider() const { return _volume; }
    QLineEdit* volumeField() const { return _volumeField; }
    double volumeDb() const { return _volumeDb; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Disclosure;
    class CountTile;
    class StateDot;
    class TreeSummaryRow;
    enum class Setting { sampleRate, outputs, inputs };

    void buildHeader(QVBoxLayout* column);
    void buildCounts(QVBoxLayout* column);
    /// A section with its disclosure title and "Open Window" button.
    QVBoxLayout* buildSection(const QString& title, Disclosure*& disclosure, QPushButton*& windowButton);
    void buildNodeTree(QVBoxLayout* column);
    void buildMessages(QVBoxLayout* column);
    void buildConfiguration(QVBoxLayout* column);
    void buildOutput(QVBoxLayout* column);

    void toggleEngine();
    void showState();
    void setNodeTreeExpanded(bool expanded);
    void setMessagesExpanded(bool expanded);
    void openNodeTreeWindow();
    void openMessagesWindow();
    void showSampleRates();
    void showChannelCounts();
    void applyConfigurationChange(Setting setting, double value);
    void setConfigError(const std::string& text);
    void setVolumeDb(double db);
    void commitVolumeText();

    std::shared_ptr<SynthesisEngine> _engine;
    std::function<void()> _onEngineStarted;

    // The engine as last read.
    bool _isRunning = false;
    double _sampleRate = 48000.0;
    int _numOutputs = 2;
    int _numInputs = 0;
    double _volumeDb = 0.0;
    bool _volumeFieldFocused = false;

    StateDot* _dot = nullptr;
    QLabel* _state = nullptr;
    QPushButton* _startStop = nullptr;
    QLabel* _startError = nullptr;
    CountTile* _synths = nullptr;
    CountTile* _groups = nullptr;
    CPURow* _average = nullptr;
    CPURow* _peak = nullptr;

    Disclosure* _treeDisclosure = nullptr;
    QPushButton* _treeWindowButton = nullptr;
    TreeSummaryRow* _summary = nullptr;
    QVBoxLayout* _treeSection = nullptr;
    BrellinNodeTreeView* _treeView = nullptr;
    std::unique_ptr<BrellinWindow> _treeWindow;

    Disclosure* _messagesDisclosure = nullptr;
    QPushButton* _messagesWindowButton = nullptr;
    QVBoxLayout* _messagesSection = nullptr;
    BrellinMessageBanner* _banner = nullptr;
    BrellinMessageView* _log = nullptr;
    std::unique_ptr<BrellinWindow> _messagesWindow;

    QWidget* _configuration = nullptr;
    QGraphicsOpacityEffect* _configurationFade = nullptr;
    QComboBox* _rateMenu = nullptr;
    Stepper* _outputs = nullptr;
    Stepper* _inputs = nullptr;
    QLabel* _configError = nullptr;

    QCheckBox* _mute = nullptr;
    QSlider* _volume = nullptr;
    QLineEdit* _volumeField = nullptr;

    Poller _poller;
    ViewSubscriptions _subscriptions;
};

}  // namespace brellin::ui
