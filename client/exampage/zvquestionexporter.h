// The hook through which the exam page exports one question of an authoring
// page: the page asks the installed factory for an exporter (the teacher
// tools install theirs before the main window). GUI thread; one object per
// export.
#pragma once

#include <QString>

class ZvQuestionExporter
{
public:
    virtual ~ZvQuestionExporter() = default;

    using Factory = ZvQuestionExporter *(*)();
    static void setFactory(Factory factory);
    // A new exporter (the caller deletes it), or null when none is installed.
    static ZvQuestionExporter *create();

    // Writes the question file of the question XML; "OK" or an error text.
    virtual QString questiontoxml(QString xml) = 0;
    // Adds the material, the standard document and the scoring points to the
    // question file; "OK" or an error text.
    virtual QString materialtosql() = 0;

    int questiontype = 0;
    QString rudFile;                 // the page's assessment XML (Base64)
    QString standardDocDownloadInfo; // address, then the downloaded text
    QString materialDownloadInfo;    // address, then the downloaded text
};
