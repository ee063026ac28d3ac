/*
 * Turns each request into a heap-allocated, window-modal dialog, shows it with open() and returns
 * while it is still up. The request's callbacks move into a lambda connected to the dialog's
 * finished signal, which keeps them alive until the answer arrives. The dialog is also that
 * connection's context, so if the parent destroys it first, no callback runs. For prompts and
 * choosers, cancelling reaches done as nullopt.
 */
#include "BrellinUI/Foundation/Presenter.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <memory>
#include <utility>

namespace brellin::ui {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QMessageBox::ButtonRole qtRole(AlertButton::Role role) {
    switch (role) {
    case AlertButton::Role::accept: return QMessageBox::AcceptRole;
    case AlertButton::Role::destructive: return QMessageBox::DestructiveRole;
    case AlertButton::Role::reject: return QMessageBox::RejectRole;
    }
    // Reached only by a value outside the enum; the switch covers all the named roles.
    return QMessageBox::AcceptRole;
}

}  // namespace

void QtPresenter::alert(AlertRequest request) {
    auto* box = new QMessageBox(_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Titled too, so that the desktop's window list names it.
    box->setWindowTitle(text(request.title));
    box->setText(text(request.title));
    box->setInformativeText(text(request.text));
    if (request.buttons.empty()) request.buttons.push_back({"OK", AlertButton::Role::accept, {}});
    auto actions = std::make_shared<std::vector<std::pair<QAbstractButton*, std::function<void()>>>>();
    std::function<void()> onClose;
    for (AlertButton& button : request.buttons) {
        QPushButton* made = box->addButton(text(button.title), qtRole(button.role));
        // The first accept button becomes the default; later ones leave it alone.
        if (button.role == AlertButton::Role::accept && box->defaultButton() == nullptr) box->setDefaultButton(made);
        if (button.role == AlertButton::Role::reject) {
            box->setEscapeButton(made);
            // Copied, because the action itself is moved into the list below. The first reject
            // button that has an action supplies it.
            if (!onClose) onClose = button.action;
        }
        actions->emplace_back(made, std::move(button.action));
    }
    QObject::connect(box, &QMessageBox::finished, box, [box, actions, onClose] {
        QAbstractButton* clicked = box->clickedButton();
        for (const auto& [button, action] : *actions) {
            if (button == clicked) {
                if (action) action();
                // A clicked button without an action ends here too, so onClose runs only when no
                // listed button matches.
                return;
            }
        }
        if (onClose) onClose();
    });
    box->open();
}

void QtPresenter::promptForName(NamePromptRequest request) {
    auto* dialog = new QInputDialog(_parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(text(request.title));
    // The dialog has one label: the message above the field's own label.
    std::string label = request.text;
    // The blank line appears only between two non-empty parts: "Save as" and "Name" give "Save
    // as\n\nName", while an empty text leaves just "Name".
    if (!request.fieldLabel.empty()) label += (label.empty() ? "" : "\n\n") + request.fieldLabel;
    dialog->setLabelText(text(label));
    dialog->setTextValue(text(request.initialName));
    dialog->setOkButtonText(text(request.acceptTitle));
    dialog->setCancelButtonText(text(request.cancelTitle));
    QObject::connect(dialog, &QInputDialog::finished, dialog, [dialog, done = std::move(request.done)](int result) {
        if (!done) return;
        if (result == QDialog::Accepted)
            done(dialog->textValue().toStdString());
        else
            done(std::nullopt);
    });
    dialog->open();
}

void QtPresenter::chooseFile(FileChooserRequest request) {
    auto* dialog = new QFileDialog(_parent, text(request.title), text(request.directory));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    const bool saving = request.mode == FileChooserRequest::Mode::save;
    // Folder mode counts as opening, since only save sets AcceptSave.
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.mode == FileChooserRequest::Mode::folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        // AnyFile lets a save name a file that does not exist yet; ExistingFile refuses one.
        dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    }
    if (!request.acceptTitle.empty()) dialog->setLabelText(QFileDialog::Accept, text(request.acceptTitle));
    if (!request.suggestedName.empty()) dialog->selectFile(text(request.suggestedName));
    QStringList filters;
    for (const std::string& filter : request.nameFilters) filters << text(filter);
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(request.done)](int result) {
        if (!done) return;
        const QStringList chosen = dialog->selectedFiles();
        // An accepted dialog with no selection is reported as a cancel, which also keeps front()
        // off an empty list.
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done(chosen.front().toStdString());
        else
            done(std::nullopt);
    });
    dialog->open();
}

}  // namespace brellin::ui
