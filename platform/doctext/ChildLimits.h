// The limits the operating system keeps on the extractor's process: its address space and its
// priority (POSIX: setrlimit and setpriority in the child before exec; Windows: a job object).
#pragma once

#include <QtGlobal>

#include <memory>

class QProcess;

namespace doctext {

class ChildLimits {
public:
    // Prepares `process` (before it starts) for a child with at most `memoryBytes` of address
    // space (0: none) and, when `lowPriority`, a priority below the program's.
    ChildLimits(QProcess& process, qint64 memoryBytes, bool lowPriority);
    ~ChildLimits();
    ChildLimits(const ChildLimits&) = delete;
    ChildLimits& operator=(const ChildLimits&) = delete;

    // Called once the process has started (Windows puts it into the job here).
    void Started(QProcess& process);

private:
    struct Job;
    std::unique_ptr<Job> m_job;
};

} // namespace doctext
