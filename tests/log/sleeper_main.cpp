// A process that only sleeps (for a minute at most), for the log tests'
// InheritingChild: what it holds is what it inherited.
#include "Common/platform/tick_count.h"

int main() {
    platform::SleepMs(60000);  // staying alive is its whole job; the test ends it
    return 0;
}
