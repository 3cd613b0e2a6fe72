// The two databases the central stand-in hands to a room's whole-database
// synchronisation, written from its demo school (school.json and the files
// beside it) with bound values, keyed as the room server keys proxy.db:
//   document/config/<adminguid>/<account>.db  the school database: machine
//     rooms, the exam-time settings row, the school, the students and their
//     photos (CMS_Image);
//   document/paper.db  the paper database: the active paper with its
//     questions, the exam code, the batches (the activated one running
//     from a day before the writing until a month after it, the others
//     not held yet, for the teacher to start) and the exam settings.
// Extra counts make a bigger school for the benchmark. The same school
// also makes an offline room's import file.
#pragma once

#include <QString>

namespace ZvSchoolDb {

struct Extra
{
    int students = 0;   // generated candidates in the running batch
    int photobytes = 0; // size of each generated candidate's photo
    int questions = 0;  // generated choice questions in the paper
};

// The school database's file name (the room account, which is the school
// code) and its folder under document/.
QString schoolFile(const QString &folder);

// Writes both files under folder/document/; false with the reason in *error.
bool write(const QString &folder, const Extra &extra, QString *error);

// Writes an offline room's import file: proxy.db's layout, keyed, with the
// paper, the first room's school account, the school, its machine rooms,
// the students and their photos; the school's exam times set.
bool writeImport(const QString &folder, const QString &file, QString *error);

} // namespace ZvSchoolDb
