/*
 * Tests the flag and both addresses in a fixed order, and the first test that matches decides.
 */
#include "record_source.h"

namespace load {

RecordSource ChooseRecordSource(int faceIdFlag, const QString& addressT, const QString& addressP) {
    if (faceIdFlag == 1 && !addressT.isEmpty()) {
        return RecordSource::Face;
    }
    if (faceIdFlag == 0 && !addressT.isEmpty()) {
        return RecordSource::Text;
    }
    if (faceIdFlag == 0 && !addressP.isEmpty()) {
        return RecordSource::Numeric;
    }
    // Reached, for example, with flag 1, T empty and P empty, which gives Numeric. With P set
    // instead, it gives Nothing.
    if (addressP.isEmpty()) {
        return RecordSource::Numeric;
    }
    return RecordSource::Nothing;
}

} // namespace load
