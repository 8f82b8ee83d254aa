#pragma once

#include <exception>

#include "compile/files/picked_source.h"
#include "compile/files/program_folder.h"
#include "compile/run/compile_request.h"

class QPlainTextEdit;
class QWidget;

namespace brassmill {

// One compile command of the main window, run so that the windows stay alive but untouchable:
// the compile runs on a worker thread while this thread keeps painting, takes the log into the
// memo a portion at a time between paints, and drops every input event meant for a window;
// Escape ends the compiler instead. While the session lives the pointer shows the program busy,
// so a command keeps it over what it does with the log afterwards.
class CompileSession {
public:
    // memo receives the log; window's caption tells of a wait the user could take for a hang
    // (another program holds the record file's lock) until the compile ends.
    CompileSession(QPlainTextEdit& memo, QWidget& window);
    ~CompileSession();
    CompileSession(const CompileSession&) = delete;
    CompileSession& operator=(const CompileSession&) = delete;

    struct Result {
        CompileResult compile;
        // What ended the compile early, or else what kept its log from the memo; the memo keeps
        // what was logged before it, so the caller reports it after showing that.
        std::exception_ptr failure;
    };
    // The compile preparation of the picked source, into the memo; returns once the compile has
    // ended and its whole log is in the memo. Told to quit meanwhile (the desktop session ends),
    // the program cancels the compile rather than waiting for it unseen, and still takes its log.
    Result run(const ProgramFolder& programFolder, Banner banner, const PickedSource& source);

private:
    QPlainTextEdit& memo_;
    QWidget& window_;
};

}  // namespace brassmill
