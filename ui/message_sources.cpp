#include "ui/message_sources.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "compile/explain/message_explanations.h"
#include "compile/files/include_folders.h"
#include "compile/platform/file_services.h"
#include "compile/platform/system_services.h"
#include "compile/text/windows_1251.h"
#include "ui/languages.h"

namespace brassmill {

// The explanations are indexed as the interface's language list.
static_assert(kLanguageNames.size() == kExplanationLanguages);

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The forms a path the compiler was given takes in a log line. The compiler received it in the
// local code page's bytes (UTF-8 on POSIX) and prints those; the rest of the line decides
// whether the log decoded them as UTF-8 or as Windows-1251.
QStringList loggedForms(const std::string& givenPath) {
    const QByteArray bytes = fromUtf8(givenPath).toLocal8Bit();
    const std::string_view printed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QStringList forms;
    for (const std::string& decoded :
         {decodeUtf8OrWindows1251(printed), decodeWindows1251(printed)}) {
        const QString form = QDir::fromNativeSeparators(fromUtf8(decoded));
        if (!forms.contains(form)) {
            forms << form;
        }
    }
    return forms;
}

// The rest of a logged path, behind a folder the compile gave, as the file system names it. The
// source wrote that part; on a line the log decoded as Windows-1251 the compiler's bytes of it
// show as 1251 letters, which name no file unless they are read again in the compiler's code page.
QString restAsNamed(const QString& folder, const QString& rest) {
    if (QFileInfo::exists(folder + rest)) {
        return rest;
    }
    const std::optional<std::string> printed = encodeWindows1251(rest.toStdString());
    if (!printed) {
        return rest;
    }
    const QString reread =
        QString::fromLocal8Bit(printed->data(), static_cast<qsizetype>(printed->size()));
    return QFileInfo::exists(folder + reread) ? reread : rest;
}

}  // namespace

MessageSources::MessageSources(const ProgramFolder& programFolder, const PickedSource& source)
    : programFolder_(fromUtf8(programFolder.path())) {
    // The same paths as the compile hands the compiler: the copy, the picked file's folder as
    // -i, and the include folders beside the compiler, found from the path it was started by.
    const std::string copy = programFolder.sourceCopy(source.pluginFileName());
    const std::string& picked = source.file();
    copy_ =
        Spelling{loggedForms(pathForNarrowProgram(copy)), fromUtf8(picked.empty() ? copy : picked)};

    const std::string& pickedFolder = source.folder();
    const std::string givenPickedFolder =
        pickedFolder.empty() ? "" : pathForNarrowProgram(pickedFolder);
    // The program folder as the compiler was given it (full already, so taken as it is).
    const std::string givenCompilerFolder =
        folderOfPath(pathForNarrowProgram(programFolder.compiler()));
    const std::vector<std::string> given =
        compilerIncludeFolders(ProgramFolder(givenCompilerFolder), givenPickedFolder);
    const std::vector<std::string> known = compilerIncludeFolders(programFolder, pickedFolder);
    for (std::size_t i = 0; i < given.size() && i < known.size(); ++i) {
        folders_.push_back({loggedForms(given[i]), fromUtf8(known[i])});
    }
    // A quoted include is looked for beside the including file first: the copy's folder.
    folders_.push_back({loggedForms(folderOfPath(pathForNarrowProgram(copy))), programFolder_});
    folders_.push_back({loggedForms(givenCompilerFolder), programFolder_});
    // A folder inside another (the picked file's in the program folder) is matched first.
    std::stable_sort(folders_.begin(), folders_.end(), [](const Spelling& a, const Spelling& b) {
        return a.logged.front().size() > b.logged.front().size();
    });
}

QString MessageSources::userFile(const QString& loggedName) const {
    const QString name = QDir::fromNativeSeparators(loggedName);
    if (copy_ && copy_->logged.contains(name)) {
        return QDir::toNativeSeparators(copy_->known);
    }
    for (const Spelling& folder : folders_) {
        for (const QString& form : folder.logged) {
            if (name.startsWith(form)) {
                const QString rest = name.mid(form.size());
                return QDir::toNativeSeparators(folder.known + restAsNamed(folder.known, rest));
            }
        }
    }
    if (QDir::isRelativePath(name)) {
        const QDir base = programFolder_.isEmpty() ? QDir::current() : QDir(programFolder_);
        return QDir::toNativeSeparators(
            base.absoluteFilePath(restAsNamed(base.path() + u'/', name)));
    }
    return QDir::toNativeSeparators(restAsNamed(QString(), name));
}

std::optional<SourcePlace> MessageSources::placeOf(const QString& logLine) const {
    const std::optional<CompilerMessageLine> message = userMessage(logLine);
    if (!message || message->firstLine < 1) {
        return std::nullopt;
    }
    SourcePlace place{fromUtf8(message->file), message->firstLine,
                      std::max(message->firstLine, message->lastLine), logLineKindOf(message->kind),
                      fromUtf8(message->message)};
    place.explanation = [message = *message, context = context_](std::size_t language) {
        return fromUtf8(explainMessage(message, language, context));
    };
    return place;
}

QString MessageSources::explanationOf(const QString& logLine, std::size_t language) const {
    const std::optional<CompilerMessageLine> message = userMessage(logLine);
    return message ? fromUtf8(explainMessage(*message, language, context_)) : QString();
}

std::optional<CompilerMessageLine> MessageSources::userMessage(const QString& logLine) const {
    std::optional<CompilerMessageLine> message = parseCompilerMessage(logLine.toStdString());
    if (message) {
        message->file = userFile(fromUtf8(message->file)).toStdString();
    }
    return message;
}

}  // namespace brassmill
