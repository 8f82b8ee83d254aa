#include "ui/compile_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include "compile/compile_commands.h"
#include "ui/log_feed.h"
#include "ui/memo_text.h"

namespace brassmill {

namespace {

// While a compile runs the windows keep painting but drop every input event meant for them,
// rather than keeping it for later; Escape ends the compiler instead.
class InputRefusal final : public QObject {
public:
    explicit InputRefusal(RunControl& control) : control_(control) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputRefusal() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputRefusal(const InputRefusal&) = delete;
    InputRefusal& operator=(const InputRefusal&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() && !watched->isWindowType()) {
            return false;
        }
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    control_.cancel();
                }
                return true;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease:
            case QEvent::InputMethod:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::Close:
                event->ignore();
                return true;
            default:
                return false;
        }
    }

private:
    RunControl& control_;
};

// How much of the log may wait for the memo before the compile waits for it.
constexpr std::size_t kLogFeedBytes = 1 << 20;

// Takes the compile log from the compile's thread into the memo as it comes, a portion between
// paints, and ends the waiting once the compile has ended and the whole log is in.
class LogIntake final : public QObject {
public:
    LogIntake(QPlainTextEdit& memo, QEventLoop& waiting, RunControl& control)
        : memoLog_(memo), waiting_(waiting), control_(control), feed_(kLogFeedBytes, [this] {
              QMetaObject::invokeMethod(
                  this, [this] { takeLines(); }, Qt::QueuedConnection);
          }) {}

    // The log the compile writes, on its own thread.
    CompileLog& log() { return feed_; }
    // Called on the compile's thread once the compile has ended.
    void compileEnded() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                ended_ = true;
                takeLines();
            },
            Qt::QueuedConnection);
    }
    // What kept the log from the memo, if anything did.
    std::exception_ptr failure() const { return failure_; }
    // Takes the rest of the log without the event loop, which runs no more once the program is
    // told to quit, until the compile's thread has ended (`ended`); the compile, waiting for room
    // in the feed, would otherwise never end.
    void takeRestUntil(const std::atomic<bool>& ended) {
        for (;;) {
            const bool compileEnded = ended.load();
            while (takePortions(0)) {
            }
            if (compileEnded) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    // Takes portions into the memo for up to `milliseconds` (0: until none is left); whether lines
    // are left.
    bool takePortions(int milliseconds) {
        LogFeed::Portion portion;
        try {
            QElapsedTimer slice;
            slice.start();
            do {
                portion = feed_.take(kLinesPerEdit);
                if (portion.cleared) {
                    memoLog_.clear();
                }
                memoLog_.appendLines(portion.lines);
            } while (portion.more && (milliseconds == 0 || !slice.hasExpired(milliseconds)));
        } catch (...) {
            // The compile is ended and goes on without the memo; the failure is reported after.
            failure_ = std::current_exception();
            feed_.close();
            control_.cancel();
            return false;
        }
        return portion.more;
    }

    void takeLines() {
        if (takePortions(kSliceMilliseconds)) {
            // The rest after the paints and keys that came meanwhile.
            QMetaObject::invokeMethod(
                this, [this] { takeLines(); }, Qt::QueuedConnection);
        } else if (ended_) {
            waiting_.quit();
        }
    }

    MemoCompileLog memoLog_;
    QEventLoop& waiting_;
    RunControl& control_;
    LogFeed feed_;
    bool ended_ = false;
    std::exception_ptr failure_;
};

}  // namespace

CompileSession::CompileSession(QPlainTextEdit& memo, QWidget& window)
    : memo_(memo), window_(window) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CompileSession::~CompileSession() {
    QApplication::restoreOverrideCursor();
}

CompileSession::Result CompileSession::run(const ProgramFolder& programFolder, Banner banner,
                                           const PickedSource& source) {
    // The compile runs on its own thread while this one keeps painting the windows and takes its
    // log into the memo as it comes; only this thread touches the memo.
    RunControl control;
    Result result;
    std::exception_ptr memoFailure;
    // A wait the user could take for a hang (another program holds the record file's lock) is
    // told in the caption until the compile ends.
    const QString caption = window_.windowTitle();
    const WaitNotice notice = [this, caption](const std::string& why) {
        QMetaObject::invokeMethod(
            &window_,
            [this, text = caption + QStringLiteral(" - ") + QString::fromStdString(why) +
                          QStringLiteral(" Esc cancels.")] { window_.setWindowTitle(text); },
            Qt::QueuedConnection);
    };
    {
        QEventLoop waiting;
        LogIntake intake(memo_, waiting, control);
        const InputRefusal refusal(control);
        std::atomic<bool> ended{false};
        const CompileRequest request{programFolder, banner, source, &control, notice};
        std::thread compile([&] {
            try {
                result.compile = runCompilePreparation(request, intake.log());
            } catch (...) {
                result.failure = std::current_exception();
            }
            ended.store(true);
            intake.compileEnded();
        });
        waiting.exec();
        // The wait also ends when the program is told to quit (the desktop session ends): the
        // compile ends then too, rather than the program waiting for it unseen, and its log still
        // goes in whole, the cancel line with it.
        if (!ended.load()) {
            control.cancel();
            intake.takeRestUntil(ended);
        }
        compile.join();
        memoFailure = intake.failure();
    }
    // The notice, when it came, was delivered before the loop's end: both were queued in order.
    window_.setWindowTitle(caption);
    if (!result.failure) {
        result.failure = memoFailure;
    }
    return result;
}

}  // namespace brassmill
