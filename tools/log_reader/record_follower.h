// What --follow prints of a memory log read again and again while the
// plugin writes it: the records not printed before, oldest first.
//
// The ring holds its entries in place, so each snapshot is compared with
// the one before by content. The newest record is held back while the file
// changes: an encrypted entry's last bytes reach the file only with the
// next entry. Single-threaded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/log_reader/log_records.h"

namespace log_reader {

class RecordFollower {
  public:
    // `records` are the records of the newest snapshot (views into it);
    // `settled` tells that the newest record is whole (the file is as at
    // the previous call, and its entries are not held back). Returns
    // the records to print now (views into the same snapshot), by time.
    std::vector<RecordView> Next(std::vector<RecordView> records, bool settled);

  private:
    std::map<std::string, int, std::less<>> printed_;  // line -> copies printed and still there
};

}  // namespace log_reader
