// CTrend: finding a channel's signal row in the model tables, for channels
// read back from a file.
#include "CTrend.h"

#include "LanguageText.h"
#include "TextFormat.h"

#include <algorithm>

namespace {

const tagSignalTable *SignalTableOf(const tagMachineTables *tables, int linkKind)
{
    if (!tables)
        return nullptr;
    if (linkKind == 0)
        return tables->pComSignal;
    if (linkKind == 1)
        return tables->pEthSignal;
    return nullptr;
}

// The row of the id (for a bit signal, the row of the bit); -1 when the
// table has none.
int FindSignalRow(const tagSignalTable &table, int signalId, int bitNo)
{
    const int rows = std::min<int>(table.nRows, SIGNAL_TABLE_SIZE);
    for (int r = 0; r < rows; ++r) {
        const tagSignalItem &item = table.items[r];
        if (item.nSignal != signalId)
            continue;
        if (item.nFlag != 1 && item.nFlag != 2)
            return r;
        for (int b = r + 1; b <= r + 16 && b < rows; ++b)
            if (table.items[b].nValue10 == bitNo)
                return b;
        return -1;
    }
    return -1;
}

} // namespace

int CTrend::FindChannelSignal(int signalId, int linkKind, const QString &model, const QString &variant, int bitNo,
                              int channel)
{
    if (channel < 0 || channel >= OSCI_CHANNEL_COUNT)
        return 0;
    const tagSignalTable *table = SignalTableOf(FindMachineConfig(model, variant), linkKind);
    if (!table || table->nRows <= 0)
        return 0;
    // Each bit signal takes 17 rows (its word and 16 bits) but one id.
    const int first = table->items[0].nSignal;
    const int bound = first + table->nRows - table->nFlagged + table->nFlagged / 17;
    const int row = signalId < first || signalId > bound ? -1 : FindSignalRow(*table, signalId, bitNo);
    if (row < 0) {
        // An id the table does not carry builds no channel.
        if (m_ShowMessage)
            m_ShowMessage(FormatText(GetLangText(QStringLiteral("IDS_CTrend_str3")), signalId));
        return 0;
    }
    const tagSignalItem &item = table->items[row];
    tagOsciChannel &rec = g_OsciChannel[channel];
    std::lock_guard<std::mutex> records(g_OsciChannelLock);
    rec.nSignalIndex = row;
    rec.nSlotRegister = item.nValue1;
    rec.nScale = item.nScale;
    rec.nConvKind = item.nKind;
    rec.nNominal = int32_t(uint16_t(item.nValue4));
    rec.bInvertible = item.nValue13;
    rec.nSignalType = item.nFlag;
    SetFieldText(rec.szUnit, FieldText(item.szUnit), 7);
    rec.pSignalRow = &item;
    rec.bInUse = 1;
    if (const int32_t full = OsciFullScaleOfKind(item.nKind))
        rec.nFullScale = full;
    rec.nDriveNo = 0;
    return 1;
}
