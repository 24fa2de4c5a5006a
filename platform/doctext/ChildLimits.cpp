#include "platform/doctext/ChildLimits.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#endif
#endif

namespace doctext {

#ifdef Q_OS_WIN

// A job object that holds the child: its memory limit, and the child ends with the job's handle
// when the program ends first.
struct ChildLimits::Job {
    HANDLE handle = nullptr;
};

ChildLimits::ChildLimits(QProcess& process, qint64 memoryBytes, bool lowPriority) : m_job(new Job) {
    m_job->handle = CreateJobObjectW(nullptr, nullptr);
    if (m_job->handle) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (memoryBytes > 0) {
            info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
            info.ProcessMemoryLimit = SIZE_T(memoryBytes);
        }
        SetInformationJobObject(m_job->handle, JobObjectExtendedLimitInformation, &info, sizeof info);
    }
    if (lowPriority)
        process.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* args) { args->flags |= BELOW_NORMAL_PRIORITY_CLASS; });
}

ChildLimits::~ChildLimits() {
    if (m_job->handle)
        CloseHandle(m_job->handle);
}

void ChildLimits::Started(QProcess& process) {
    if (!m_job->handle)
        return;
    HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (child) {
        AssignProcessToJobObject(m_job->handle, child);
        CloseHandle(child);
    }
}

#else

struct ChildLimits::Job {};

ChildLimits::ChildLimits(QProcess& process, qint64 memoryBytes, bool lowPriority) {
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([memoryBytes, lowPriority] {
#ifdef Q_OS_LINUX
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the program that asked
#endif
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer reserves terabytes of address space up front
        if (memoryBytes > 0) {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = rlim_t(memoryBytes);
            setrlimit(RLIMIT_AS, &limit);
        }
#endif
        if (lowPriority) // ten steps below the program, wherever it runs
            setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + 10);
    });
}

ChildLimits::~ChildLimits() = default;

void ChildLimits::Started(QProcess&) {}

#endif

} // namespace doctext
