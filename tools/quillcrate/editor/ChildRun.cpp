#include "editor/ChildRun.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QRegularExpression>
#include <cerrno>
#include <string>
#include <vector>

#include "Commands.h"

namespace qs::tool {

ChildRun::ChildRun(QObject* parent) : QObject(parent) {}

ChildRun::~ChildRun() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (fd_ >= 0) ::close(fd_);
}

QString ChildRun::Quillcrate() { return QString::fromStdString(OwnFolder() + "/quillcrate"); }

bool ChildRun::Start(const QString& program, const QStringList& args, std::vector<std::pair<QString, QString>> replace) {
    if (pid_ > 0) return false;
    replace_ = std::move(replace);
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> strings{program.toStdString()};
    for (const QString& a : args) strings.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string cannot = "cannot run " + strings[0] + "\n";
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return false;
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, cannot.data(), cannot.size());
        ::_exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    fd_ = master;
    pending_.clear();
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Read(); });
    return true;
}

void ChildRun::Read() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // EIO: the child closed the terminal (ended).
        End();
        return;
    }
    // The bar is redrawn after a carriage return; lines end in "\r\n" on a terminal.
    for (qsizetype at; (at = pending_.indexOf('\r')) >= 0 || (at = pending_.indexOf('\n')) >= 0;) {
        const qsizetype cr = pending_.indexOf('\r'), lf = pending_.indexOf('\n');
        at = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
        Line(pending_.left(at));
        pending_.remove(0, at + 1);
    }
}

void ChildRun::Line(const QByteArray& bytes) {
    // The terminal's control sequences (build clears its line before each redraw) are no text.
    static const QRegularExpression control("\\x1b\\[[0-9;?]*[A-Za-z]");
    QString line = QString::fromUtf8(bytes).remove(control).trimmed();
    if (line.isEmpty()) return;
    // build's bar: "[#####     ] 3/5 pictures  1.2/14.1 MB  6.0 MB/s  0:02 left", one for each stage.
    // A message written after a bar that was not cleared first follows on the same line.
    static const QRegularExpression bar(
        "^\\[([# ]+)\\]\\s*((?:\\d+/\\d+ \\w+\\s+)?[\\d.]+/[\\d.]+ MB\\s+[\\d.]+ MB/s(?:\\s+[\\d:]+ left)?)(.*)$");
    if (const auto match = bar.match(line); match.hasMatch()) {
        const QString cells = match.captured(1);
        emit Progress(static_cast<int>(cells.count('#') * 100 / cells.size()), match.captured(2).simplified());
        line = match.captured(3).trimmed();
        if (line.isEmpty()) return;
    }
    for (const auto& [from, to] : replace_) line.replace(from, to);
    emit Message(line);
}

void ChildRun::End() {
    notifier_.reset();
    if (!pending_.isEmpty()) Line(pending_);
    pending_.clear();
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    emit Finished(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace qs::tool
