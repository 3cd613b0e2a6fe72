#!/bin/sh
# Writes the student sheets of the import tests with two writers of .xls
# files: python3-xlwt and Perl's Spreadsheet::WriteExcel (Debian packages
# python3-xlwt and libspreadsheet-writeexcel-perl). Run in this folder.
set -e
/usr/bin/python3 - <<'PY'
import xlwt
book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('学生')
rows = [
    ['考号', '姓名', '性别', '编号', '班级', '备注'],
    ['0101000001', '张三', '男', '', '一班', 'x'],
    ['0012345', '李四', '女', '6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5', '二班', ''],
    [20140003, '欧阳娜', '', '', '', ''],
    ['0000000004', '王五', '男 ', '', '', ''],
    ['0000000005', "O'Neil", 'M', '', '', ''],
    [],
    ['0000000007', '赵六', '男', '', '', ''],
]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        if value != '':
            sheet.write(r, c, value)
book.save('students-xlwt.xls')
PY
perl - <<'PL'
use strict;
use utf8;
use Spreadsheet::WriteExcel;
my $book = Spreadsheet::WriteExcel->new('students-writeexcel.xls');
my $sheet = $book->add_worksheet('students');
my @rows = (
    ['考号', '姓名', '性别', '编号', '班级', '备注'],
    ['0101000001', '张三', '男', '', '一班', 'x'],
    ['0012345', '李四', '女', '6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5', '二班', ''],
    [20140003, '欧阳娜', '', '', '', ''],
    ['0000000004', '王五', '男 ', '', '', ''],
    ['0000000005', "O'Neil", 'M', '', '', ''],
    [],
    ['0000000007', '赵六', '男', '', '', ''],
);
for my $r (0 .. $#rows) {
    for my $c (0 .. $#{ $rows[$r] }) {
        my $value = $rows[$r][$c];
        next if $value eq '';
        # Codes with leading zeros stay text; 20140003 is a number.
        if ($value =~ /^0\d+$/) { $sheet->write_string($r, $c, $value); }
        else { $sheet->write($r, $c, $value); }
    }
}
$book->close();
PL
