// Reading a workbook: the operations the maintenance tool's import needs,
// behind one interface, and its backend for .xls files (FreeXL). Cells are
// counted from 1; a cell's value is its text: a number as its text (a whole
// number without ".0"), an empty or missing cell as the empty text. One
// thread per object.
#pragma once

#include <QString>

class ZvSpreadsheet
{
public:
    virtual ~ZvSpreadsheet() = default;
    // Starts the reader; false when none is available.
    virtual bool start() = 0;
    virtual void setvisible(bool visible) = 0;
    // Opens the file read-only; workbook() tells whether it opened.
    virtual void open(const QString &path) = 0;
    virtual bool workbook() = 0;
    virtual bool worksheet(int number) = 0;
    virtual QString cell(int row, int column) = 0;
    // Closes the workbook without saving; quit() releases everything.
    virtual void close() = 0;
    virtual void quit() = 0;
};

class ZvXlsSheet : public ZvSpreadsheet
{
public:
    ~ZvXlsSheet() override;
    bool start() override { return true; }
    void setvisible(bool) override {}
    void open(const QString &path) override;
    bool workbook() override { return m_handle != nullptr; }
    bool worksheet(int number) override;
    QString cell(int row, int column) override;
    void close() override;
    void quit() override { close(); }

private:
    const void *m_handle = nullptr;
    unsigned int m_rows = 0;
    unsigned short m_columns = 0;
};
