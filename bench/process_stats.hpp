// What a measured program and every process it started (WebKit's web and network processes
// included) use, read from /proc.
#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sorvik::bench {

// `root` and all its descendants alive now.
std::set<pid_t> process_tree(pid_t root);

struct CpuTicks {
    std::string name;     // the command name, as /proc/<pid>/stat gives it
    long long ticks = 0;  // user + system time, in clock ticks
};

// Processor time used so far by each process of the tree, by process id.
std::map<pid_t, CpuTicks> cpu_ticks(pid_t root);

// Kilobytes of proportional set size over the tree.
long pss_kb(pid_t root);

struct ProcessPss {
    pid_t pid = 0;
    std::string name;  // the command name, as /proc/<pid>/stat gives it
    long kb = 0;
};

// The same, process by process.
std::vector<ProcessPss> pss_by_process(pid_t root);

}  // namespace sorvik::bench
