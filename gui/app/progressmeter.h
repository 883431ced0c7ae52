#pragma once
// The progress of a long command: while the command reads its file, the window is kept alive
// (events handled every few tens of milliseconds, so that it repaints), every other input is held
// off, and once the command has run for half a second status pane 0 shows the bytes done of the
// file's size beside a 「中止 (Esc)」 button. Esc or the button cancels the command.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

namespace quelfin {

class StatusPanes;

class ProgressMeter : public QObject {
public:
    struct Timing {
        std::chrono::milliseconds showAfter{500};  // the command's age when the progress shows
        std::chrono::milliseconds pumpEvery{40};   // events are handled at least this often
    };
    // The timing of every meter; tests shorten it.
    static Timing& timing();
    // Called at each report, before the events are handled (tests post their input here).
    static std::function<void(std::uint64_t done, std::uint64_t total)>& observer();

    explicit ProgressMeter(StatusPanes& panes);
    ~ProgressMeter() override;

    // A command begins or ends its wait.
    void begin();
    void end();
    // done of total bytes; throws Cancelled once the user has cancelled.
    void report(std::uint64_t done, std::uint64_t total);
    // The program is ending: this command and every later one is cancelled at its next report.
    void cancelForQuit() { quitting_ = true; }

    bool shown() const { return shown_; }
    QPushButton* cancelButton() const { return button_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    bool isButton(QObject* watched) const;

    StatusPanes& panes_;
    QPointer<QPushButton> button_;
    QElapsedTimer started_;
    QElapsedTimer sincePump_;
    QString prompt_;  // pane 0 before the progress showed
    bool active_ = false;
    bool filtering_ = false;
    bool shown_ = false;
    bool cancelled_ = false;
    bool quitting_ = false;
};

// "12 / 100 MB": megabytes done of the total, rounded
QString progressText(std::uint64_t done, std::uint64_t total);

}  // namespace quelfin
