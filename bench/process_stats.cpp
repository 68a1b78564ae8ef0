/*
 * Reads process figures from /proc: one pass over the numeric folders gives parent links, the tree
 * under a root grows from those, and the CPU and memory readers then visit each member. Processes
 * can exit between these steps, so failed reads are tolerated and a result is no single-instant
 * snapshot.
 */
#include "process_stats.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sorvik::bench {
namespace {

struct Stat {
    std::string name;
    pid_t parent = 0;
    long long ticks = 0;
};

// Fields after the command name, which may itself hold blanks and parentheses.
bool read_stat(pid_t pid, Stat& out) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return false;
    const auto open = line.find('(');
    // The last parenthesis ends the name: "7 (a) b) S 1" gives the name "a) b", and the fields
    // resume at S, two characters on.
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    out.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    std::string fields[13];
    for (auto& f : fields)
        if (!(rest >> f)) return false;
    out.parent = std::stoi(fields[1]);
    out.ticks = std::stoll(fields[11]) + std::stoll(fields[12]);
    return true;
}

}  // namespace

std::set<pid_t> process_tree(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        Stat stat;
        if (read_stat(std::stoi(name), stat)) parents[std::stoi(name)] = stat.parent;
    }
    // root stays in the set even without a /proc entry. A child can have a lower id than its
    // parent, so passes repeat: with 60 under root 50 and 40 under 60, the first adds 60, the
    // second 40, the third nothing.
    std::set<pid_t> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents)
            if (tree.count(parent) && tree.insert(pid).second) grew = true;
    }
    return tree;
}

std::map<pid_t, CpuTicks> cpu_ticks(pid_t root) {
    std::map<pid_t, CpuTicks> out;
    for (pid_t pid : process_tree(root)) {
        Stat stat;
        if (read_stat(pid, stat)) out[pid] = {stat.name, stat.ticks};
    }
    return out;
}

long pss_kb(pid_t root) {
    long total = 0;
    for (const ProcessPss& process : pss_by_process(root)) total += process.kb;
    return total;
}

std::vector<ProcessPss> pss_by_process(pid_t root) {
    std::vector<ProcessPss> out;
    for (pid_t pid : process_tree(root)) {
        // A process that has gone stays listed with 0 kB, whereas cpu_ticks leaves it out.
        ProcessPss process{pid, {}, 0};
        Stat stat;
        if (read_stat(pid, stat)) process.name = stat.name;
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.rfind("Pss:", 0) == 0) process.kb += std::stol(line.substr(4));
        out.push_back(std::move(process));
    }
    return out;
}

}  // namespace sorvik::bench
