// The room's admission cards (精简版 / 标准版): one HTML page on the desktop
// with a card per student that the central service's template query
// selects, each with its photo embedded. The template document comes from
// the central service (page, card, cards per page, query); the query runs
// read-only on proxy.db. Values, room and school name are HTML-escaped and
// the placeholders are replaced in one pass, longest first, so an inserted
// value is never replaced again. GUI thread only (the template fetch runs
// a local event loop).
#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

class ZvSetupHost;

class ZvAdmissionCard
{
public:
    struct Template
    {
        QString page;  // "学生模版" takes the cards
        QString card;  // one copy per student
        int perpage = 0;
        QString query;
    };

    // The four children of the template document; false when it has
    // another number of child nodes (or is no XML).
    static bool parsetemplate(const QByteArray &xml, Template *out);
    // The page for the rows (numbered from 1); picfolder ends with "/".
    static QString buildpage(const Template &form, const QMap<int, QVariantMap> &rows, const QString &roomname,
                             const QString &schoolname, const QString &picfolder);
    // The bytes of the student's photo: its own, else the stand-by picture
    // by "sex"; empty when there is none.
    static QByteArray photo(const QVariantMap &row, const QString &picfolder);

    // The menu action: standard 0 takes the short template, else the
    // standard one.
    static void printadmissioncard(ZvSetupHost *host, int standard);

    static const char PageBreak[];
};
