// The translator's dictionary reader over any bytes: a packet is read or refused with an
// InputError, and what is read is saved and reads back the same.

#include "common/dictionary_file.h"
#include "fuzz_check.h"
#include "platform/errors.h"

#include <QTemporaryDir>

namespace {

QString dictionaryFile() {
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("attendance-loader.dic"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Translat::DictionaryTable dictionary;
    try {
        dictionary =
            Translat::ReadDictionaryPacket(fuzz::Bytes(data, size), QStringLiteral("fuzz.dic"));
    } catch (const platform::InputError&) {
        return 0; // a damaged dictionary: the translator starts with an empty one
    }
    for (const auto& [english, record] : dictionary.Records()) {
        for (const QString& text : record) {
            fuzz::Require(text.size() <= Translat::DictionaryTable::kColumnWidth,
                          "a text has at most 255 characters", text);
        }
    }
    const QString path = dictionaryFile();
    Translat::SaveDictionaryFile(dictionary, path);
    fuzz::Require(Translat::LoadDictionaryFile(path).Records() == dictionary.Records(),
                  "a saved dictionary reads back the same");
    return 0;
}
