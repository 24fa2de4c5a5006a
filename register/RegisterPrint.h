#pragma once

// The printed register: the rows of a listing laid out on A4 landscape pages, with the
// institution, the register's title and the period at the head of every page, the column heads
// repeated and "Pagina N din M" at the foot. One painter serves the printer, the preview and
// the PDF file (no window of its own).

#include <QString>

#include <functional>

class ListingSource;
class Progress;
class QPagedPaintDevice;

namespace registerprint {

// The head of every page.
struct Heading {
    QString institution; // CONST/SocDenum of the settings in force
    QString title;       // listing::ListingTitle of the mode criterion
    QString period;      // listing::ListingPeriod of the date range
};

// Says whether the person gave up; asked between rows.
using Cancelled = std::function<bool()>;

// The page layout the register is printed on: A4 landscape, 10 mm margins.
void SetUpPages(QPagedPaintDevice& device);

// Paints the rows from the current one to the end, page by page, onto `device` (set up with
// SetUpPages before painting begins). The pages are measured first, so that every foot can
// tell the page count; neither walk holds more than the current row. The rows' position is
// given back afterwards. Returns the pages painted, or 0 when `cancelled` said so (the device
// then holds an unfinished document, which the caller throws away). Throws sc::Error when the
// device cannot be painted on.
int PaintRegister(QPagedPaintDevice& device, ListingSource& rows, const Heading& heading, Progress* progress = nullptr,
                  const Cancelled& cancelled = {});

// The same into a PDF file at `path`, written whole or not at all: false (and no file) when
// cancelled. Throws sc::Error when the file cannot be written.
bool WritePdf(const QString& path, ListingSource& rows, const Heading& heading, Progress* progress = nullptr,
              const Cancelled& cancelled = {}, int* pages = nullptr);

} // namespace registerprint
