#pragma once
// A quillcrate subcommand run as a child process: building, trying and installing go through the
// very commands the terminal uses. Its output is read from a terminal, so build draws its
// progress bar, which is passed on as a percentage and its words; the other lines are its messages.
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <memory>
#include <sys/types.h>

namespace qs::tool {

class ChildRun : public QObject {
    Q_OBJECT
public:
    explicit ChildRun(QObject* parent = nullptr);
    ~ChildRun() override;

    // Runs program with args; false when it cannot start (Finished is not emitted then).
    // replace: each text of its output equal to a key is shown as the value (a temporary path as
    // the author's name for it).
    bool Start(const QString& program, const QStringList& args, std::vector<std::pair<QString, QString>> replace = {});
    bool Running() const { return pid_ > 0; }
    // The quillcrate program beside this one.
    static QString Quillcrate();

signals:
    void Progress(int percent, const QString& detail);  // detail: the bar's words ("3/5 pictures  1.2/14.1 MB ...")
    void Message(const QString& line);
    void Finished(int status);  // exit status, or 128 + the signal

private:
    void Read();
    void Line(const QByteArray& line);
    void End();

    pid_t pid_ = -1;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray pending_;
    std::vector<std::pair<QString, QString>> replace_;
};

}  // namespace qs::tool
