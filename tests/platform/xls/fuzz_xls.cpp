// libFuzzer entry: any bytes given to the workbook reader either load (and save again) or end in
// sc::Error; nothing else may happen.
#include "platform/base/Error.h"
#include "platform/xls/Workbook.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        xls::Workbook wb = xls::Workbook::FromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        for (int s = 1; s <= wb.SheetCount(); ++s) {
            try {
                xls::Sheet sheet = wb.SheetAt(s);
                for (int r = 1; r <= sheet.LastUsedRow() && r < 200; ++r)
                    sheet.Read(r, 1);
                sheet.InsertRowCopies(1, 1, 2);
                sheet.DeleteRows(1, 1);
            } catch (const sc::Error&) {
            }
        }
        (void)wb.ToBytes();
    } catch (const sc::Error&) {
    }
    return 0;
}
