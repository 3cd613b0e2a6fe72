#include "zvspreadsheet.h"

#include <QFile>

#include <cmath>
#include <freexl.h>

ZvXlsSheet::~ZvXlsSheet()
{
    close();
}

void ZvXlsSheet::open(const QString &path)
{
    close();
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) == FREEXL_OK)
        m_handle = handle;
    else if (handle)
        freexl_close(handle);
}

bool ZvXlsSheet::worksheet(int number)
{
    m_rows = 0;
    m_columns = 0;
    return m_handle && number >= 1
           && freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(number - 1)) == FREEXL_OK
           && freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns) == FREEXL_OK;
}

QString ZvXlsSheet::cell(int row, int column)
{
    if (!m_handle || row < 1 || column < 1 || unsigned(row) > m_rows || column > m_columns)
        return QString();
    FreeXL_CellValue value;
    if (freexl_get_cell_value(m_handle, unsigned(row - 1), static_cast<unsigned short>(column - 1), &value) != FREEXL_OK)
        return QString();
    switch (value.type) {
    case FREEXL_CELL_INT:
        return QString::number(value.value.int_value);
    case FREEXL_CELL_DOUBLE: {
        const double d = value.value.double_value;
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
    default:
        return QString();
    }
}

void ZvXlsSheet::close()
{
    if (m_handle)
        freexl_close(m_handle);
    m_handle = nullptr;
    m_rows = 0;
    m_columns = 0;
}
