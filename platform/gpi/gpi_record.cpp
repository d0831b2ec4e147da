// The recorder of drawing calls that the program's checks read.
#include "platform/gpi/gpi_internal.h"

namespace pf {

void Record(HPS ps, DrawCall call, bool ok, std::initializer_list<Point> points,
            std::initializer_list<int32_t> args, const char* text, int32_t textLength) {
    if (!ps || ps->magic != kLiveSpace || !ps->recorder)
        return;
    DrawRecord record{call, ps->serial, ps->window != nullptr, points, args, {}, ok};
    if (text)
        record.text.assign(text, size_t(textLength));
    std::lock_guard<std::mutex> guard(ps->recorder->lock);
    ps->recorder->records.push_back(std::move(record));
}

void RecordPoints(HPS ps, DrawCall call, bool ok, int32_t count, const Point* points) {
    if (!ps || ps->magic != kLiveSpace || !ps->recorder)
        return;
    DrawRecord record{call, ps->serial, ps->window != nullptr, {}, {count}, {}, ok};
    if (points && count > 0)
        record.points.assign(points, points + count);
    std::lock_guard<std::mutex> guard(ps->recorder->lock);
    ps->recorder->records.push_back(std::move(record));
}

// Take: the records so far, leaving the list empty.
std::vector<DrawRecord> DrawRecorder::Take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<DrawRecord> out;
    out.swap(records);
    return out;
}

// Count: the calls of one kind, of any, memory or window spaces.
size_t DrawRecorder::Count(DrawCall call, int window) {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const DrawRecord& r : records)
        if (r.call == call && (window < 0 || r.window == (window == 1)))
            ++n;
    return n;
}

} // namespace pf
