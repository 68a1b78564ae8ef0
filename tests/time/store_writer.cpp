// The child of the crash-consistency test: saves the store and the unanswered upload in the data
// folder of its home (HOME and XDG_DATA_HOME, from the test) over and over, alternating the two
// records of crash_records.hpp, and adds a second to the learning history, until it is killed. One byte on standard output says it has
// started writing, so that the test's kill falls among the writes however slowly the process got
// going.
#include <cstdio>

#include "data_dir.hpp"
#include "time/learning_history.hpp"
#include "time/time_store.hpp"
#include "time/uploads.hpp"

#include "crash_records.hpp"

int main() {
    sorvik::Uploads uploads;
    sorvik::TimeStore& store = uploads.store();
    const auto folder = sorvik::app_data_dir();
    if (!folder) return 1;
    const sorvik::LearningHistory history(*folder);
    std::fputc('w', stdout);
    std::fflush(stdout);
    for (unsigned long round = 0;; ++round) {
        const bool second = round % 2 != 0;
        if (!store.save(sorvik::test::crash_record(second))) return 1;
        if (!uploads.keep_pending_upload(sorvik::test::crash_upload(second))) return 1;
        if (!history.add({sorvik::test::kHistorySecond})) return 1;
    }
}
