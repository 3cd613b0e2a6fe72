#!/bin/sh
# Writes the student sheets of the import tests from students.tsv (tab
# separated; a number without leading zero is written as a number, every
# other cell as text, empty cells not at all) with two writers of .xls files:
# python3-xlwt and Perl's Spreadsheet::WriteExcel (Debian packages
# python3-xlwt and libspreadsheet-writeexcel-perl); and students-guids.xls
# (column D guids of every kind) from students-guids.tsv with the second.
# Run in this folder.
set -e
/usr/bin/python3 - <<'PY'
import re
import xlwt
book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('学生')
with open('students.tsv', encoding='utf-8') as rows:
    for r, line in enumerate(rows):
        for c, value in enumerate(line.rstrip('\n').split('\t')):
            if value:
                sheet.write(r, c, int(value) if re.fullmatch(r'[1-9][0-9]*', value) else value)
book.save('students-xlwt.xls')
PY
for pair in students.tsv:students-writeexcel.xls students-guids.tsv:students-guids.xls; do
perl - "${pair%%:*}" "${pair#*:}" <<'PL'
use strict;
use Spreadsheet::WriteExcel;
my ($from, $to) = @ARGV;
my $book = Spreadsheet::WriteExcel->new($to);
my $sheet = $book->add_worksheet('students');
open(my $rows, '<:encoding(UTF-8)', $from) or die;
my $r = 0;
while (my $line = <$rows>) {
    chomp $line;
    my @cells = split(/\t/, $line, -1);
    for my $c (0 .. $#cells) {
        my $value = $cells[$c];
        next if $value eq '';
        if ($value =~ /^[1-9][0-9]*$/) { $sheet->write_number($r, $c, $value); }
        else { $sheet->write_string($r, $c, $value); }
    }
    $r++;
}
$book->close();
PL
done
