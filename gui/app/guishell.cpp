/*
 * Answers the workspace's requests to the user with Qt boxes, dialogs, cursors and panes. Strings
 * cross the border as bytes: text is converted as UTF-8, paths with QFile's file name encoding.
 * Message boxes and options dialogs block in exec, so the user's answer is the return value, and a
 * cancelled dialog leaves the caller's fields as they were. Wait cursors nest through waitDepth_,
 * and the outermost pair also starts and ends the progress meter.
 */
#include "app/guishell.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

#include "app/fileerrortext.h"
#include "app/progressmeter.h"
#include "app/systembeep.h"
#include "convert/casedlg.h"
#include "convert/kanadlg.h"
#include "convert/symboldlg.h"
#include "convert/widthdlg.h"
#include "scramble/cryptdlg.h"
#include "view/quelfinview.h"
#include "view/tabwidthdlg.h"
#include "widgets/filedialog.h"
#include "widgets/messagebox.h"
#include "widgets/statuspanes.h"
#include "workspace/workspace.h"

namespace quelfin {

namespace {

// Invalid UTF-8 turns into replacement characters here, so this is for texts only; file names go
// through pathToQString.
QString fromBytes(const std::string& s) {
    return QString::fromStdString(s);
}

// Paths are native byte strings.
QString pathToQString(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string pathFromQString(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Runs an options dialog: fields in, exec, fields out on OK. members(dialog) is the dialog's
// fields, as many as fields holds.
template <typename Dialog, typename Members>
bool runOptions(QWidget* parent, std::span<int> fields, Members members) {
    Dialog dialog(parent);
    // held looks into the dialog's own members, so it is valid only while dialog lives. It must be
    // at least as long as fields, because std::copy does not check the room at its target.
    const std::span<int> held = members(dialog);
    std::copy(fields.begin(), fields.end(), held.begin());
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // The count comes from fields, not held, so a dialog with more members than the caller asked
    // for cannot write past the caller's array.
    std::copy(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(fields.size()),
              fields.begin());
    return true;
}

// For dialogs with a single choice: a span of length one over the int that field() refers to, so
// the caller's fields may hold one value at most.
std::span<int> choiceField(CChoiceDlg& dialog) {
    return std::span<int>(&dialog.field(), 1);
}

}  // namespace

GuiShell::GuiShell(QWidget& window, StatusPanes& panes, CQuelfinView& view)
    : window_(window), panes_(panes), view_(view), meter_(std::make_unique<ProgressMeter>(panes)) {}

// Defined here because the header only declares ProgressMeter, and unique_ptr needs the complete
// type to delete it.
GuiShell::~GuiShell() = default;

void GuiShell::progress(std::uint64_t done, std::uint64_t total) {
    meter_->report(done, total);
}

void GuiShell::beep() {
    systemBeep();
}

bool GuiShell::askYesNo(const std::string& text, const std::string& caption) {
    std::unique_ptr<QMessageBox> box(makeMessageBox(&window_, fromBytes(caption), fromBytes(text),
                                                    QMessageBox::Yes | QMessageBox::No));
    // Any result other than Yes counts as no.
    return box->exec() == QMessageBox::Yes;
}

bool GuiShell::askYesNoDefaultNo(const std::string& text, const std::string& caption) {
    std::unique_ptr<QMessageBox> box(makeMessageBox(&window_, fromBytes(caption), fromBytes(text),
                                                    QMessageBox::Yes | QMessageBox::No));
    // Enter pressed straight away now answers No, so the action asked about needs a deliberate
    // choice.
    box->setDefaultButton(QMessageBox::No);
    return box->exec() == QMessageBox::Yes;
}

void GuiShell::showMessage(const std::string& text, const std::string& caption) {
    std::unique_ptr<QMessageBox> box(
        makeMessageBox(&window_, fromBytes(caption), fromBytes(text), QMessageBox::Ok));
    box->exec();
}

void GuiShell::reportFileError(const FileError& error) {
    const QString path = pathToQString(error.path());
    const QFileInfo info(path);
    // fileName() is empty for a path that ends in a slash: "/tmp/a.txt" shows as "a.txt", but
    // "/tmp/" shows whole.
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    QString text = fileErrorText(error, name);
    if (!error.recoveryPath().empty()) {
        text +=
            QStringLiteral("\n新しい内容は ") + pathToQString(error.recoveryPath()) +
            QStringLiteral(" に残っています。quelfin-convert --recover で書き換えを完了できます。");
    }
    std::unique_ptr<QMessageBox> box(
        makeMessageBox(&window_, QStringLiteral("Quelfin"), text, QMessageBox::Ok));
    box->setIcon(QMessageBox::Critical);
    // The folder is added only when the sentence shows less than the path; for a bare "a.txt" name
    // and path are equal and no place is given.
    if (name != path) {
        box->setInformativeText(QStringLiteral("場所: ") + info.absolutePath());
    }
    box->exec();
}

void GuiShell::reportRefusal(const std::string& text) {
    std::unique_ptr<QMessageBox> box(
        makeMessageBox(&window_, QStringLiteral("Quelfin"), fromBytes(text), QMessageBox::Ok));
    box->setIcon(QMessageBox::Warning);
    box->exec();
}

QString GuiShell::dialogFolder() const {
    // Without an open source or a known folder the result is a null QString, so the file dialog is
    // given no folder to start in.
    if (g_bFileOpen == 1 && !g_strSourceDir.empty()) {
        return pathToQString(g_strSourceDir);
    }
    return QString();
}

std::optional<ChosenFile> GuiShell::chooseOpenFile(const FileFilter& filter) {
    std::optional<QString> path =
        runFileDialog(&window_, QFileDialog::AcceptOpen, filter, dialogFolder());
    if (!path) {
        return std::nullopt;
    }
    // The full path and its last component, both as native bytes: "/home/a/b.txt" comes with
    // "b.txt".
    return ChosenFile{pathFromQString(*path), pathFromQString(QFileInfo(*path).fileName())};
}

std::optional<std::string> GuiShell::chooseSaveFile(const FileFilter& filter) {
    std::optional<QString> path =
        runFileDialog(&window_, QFileDialog::AcceptSave, filter, dialogFolder());
    if (!path) {
        return std::nullopt;
    }
    return pathFromQString(*path);
}

bool GuiShell::runOptionsDialog(OptionsDialog which, std::span<int> fields) {
    // Width and Symbol expose their whole m_nFields, the other three one value through
    // choiceField; fields must not be longer than what its dialog exposes.
    switch (which) {
        case OptionsDialog::Width:
            return runOptions<CWidthDlg>(&window_, fields,
                                         [](CWidthDlg& d) { return std::span(d.m_nFields); });
        case OptionsDialog::Symbol:
            return runOptions<CSymbolDlg>(&window_, fields,
                                          [](CSymbolDlg& d) { return std::span(d.m_nFields); });
        case OptionsDialog::Case:
            return runOptions<CCaseDlg>(&window_, fields, choiceField);
        case OptionsDialog::Kana:
            return runOptions<CKanaDlg>(&window_, fields, choiceField);
        case OptionsDialog::TabWidth:
            return runOptions<CTabWidthDlg>(&window_, fields, choiceField);
    }
    return false;
}

bool GuiShell::runCryptDialog(CryptFields& fields) {
    CCryptDlg dialog(&window_);
    dialog.m_nNumber = fields.number;
    dialog.m_strFileName = pathToQString(fields.fileName);
    dialog.m_nMode = fields.mode;
    // The members are filled before exec and read back only after OK, so cancelling changes none
    // of the three fields.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    fields.number = dialog.m_nNumber;
    fields.fileName = pathFromQString(dialog.m_strFileName);
    fields.mode = dialog.m_nMode;
    return true;
}

void GuiShell::beginWaitCursor() {
    // Only the step from 0 to 1 starts the meter, but each call pushes a cursor. Two nested begins
    // give depth 2 and two cursors; the first end leaves depth 1 with the meter still running, the
    // second stops it.
    if (waitDepth_++ == 0) {
        meter_->begin();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void GuiShell::endWaitCursor() {
    // A surplus call at depth 0 does nothing; otherwise the count would go negative and a cursor
    // set elsewhere could be popped from Qt's stack.
    if (waitDepth_ > 0) {
        if (--waitDepth_ == 0) {
            meter_->end();
        }
        QApplication::restoreOverrideCursor();
    }
}

void GuiShell::endAllWaitCursors() {
    // Goes through endWaitCursor so that each pushed cursor is popped once and the meter ends with
    // the last.
    while (waitDepth_ > 0) {
        endWaitCursor();
    }
}

void GuiShell::setStatusPane(int pane, const std::string& text) {
    panes_.setText(pane, fromBytes(text), true);
}

void GuiShell::setWindowTitle(const std::string& title) {
    // "[*]" would be taken for the modified mark; doubled it stands for itself.
    QString text = fromBytes(title);
    text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    window_.setWindowTitle(text);
}

void GuiShell::invalidateView() {
    // update() only queues a repaint, and several calls before the event loop runs are merged into
    // one.
    view_.update();
}

void GuiShell::scrollView(int dy) {
    view_.scroll(0, dy);
}

}  // namespace quelfin
