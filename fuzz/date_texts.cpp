// The date texts over any text: the terminal record's date text and the posting texts are read
// or refused with an InputError, and what is read, written out again, reads back the same.

#include "fuzz_check.h"
#include "platform/errors.h"
#include "posting/posting_text.h"
#include "terminal/date_text.h"

#include <functional>

namespace {

void checkDateText(const QString& text) {
    platform::DateTime moment;
    try {
        moment = terminal::ReadDateText(text);
    } catch (const platform::InputError&) {
        return;
    }
    const QDate date = moment.Date();
    const QTime time = moment.Time();
    const QString written = terminal::DateText(date.day(), date.month(), date.year(), time.hour(),
                                               time.minute(), time.second());
    fuzz::Require(terminal::ReadDateText(written) == moment, "a date text reads back the same",
                  text + QStringLiteral(" -> ") + written);
}

void checkPostingText(const QString& text,
                      const std::function<platform::DateTime(const QString&)>& read) {
    platform::DateTime moment;
    try {
        moment = read(text);
    } catch (const platform::InputError&) {
        return;
    }
    const QString written = posting::PostingText(moment);
    fuzz::Require(written.size() == 22, "a posting text has 22 characters", written);
    fuzz::Require(read(written) == moment, "a posting text reads back the same",
                  text + QStringLiteral(" -> ") + written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::Bytes(data, size));
    checkDateText(text);
    checkPostingText(text, posting::ReadPostingMoment);
    checkPostingText(text, posting::ReadPostingDate);
    checkPostingText(text, posting::ReadPostingTime);
    return 0;
}
