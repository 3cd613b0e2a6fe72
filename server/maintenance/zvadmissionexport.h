// Admission-card pages of past exams: one HTML page per school with one
// card per candidate of the two history databases, three cards to a
// printed page, and the exports of one school, a county's or a city's
// schools into folders under the program folder. A page is written only
// when its query succeeded, under a temporary name that it leaves when it
// is whole; pages that exist are never rebuilt. Messages go to the log
// function. GUI thread.
#pragma once

#include <QSet>
#include <QString>
#include <functional>

class ZvCentralQuery;

class ZvAdmissionExport
{
public:
    enum Scope { School, County, City };

    // central: the base database's connection (rows of schools and cards);
    // folder: the program folder ending in "/"; names: the text of the two
    // history databases "jc,dc".
    ZvAdmissionExport(ZvCentralQuery &central, const QString &folder, const QString &names,
                      std::function<void(const QString &)> log);

    // One school's page at path (true when written or already there; false,
    // with nothing written, when its query failed).
    bool makepage(const QString &schoolguid, const QString &path);
    // The export of the scope for the code, with its log lines.
    void run(Scope scope, const QString &code);

    // A name from the database as a file or folder name: characters that a
    // path cannot hold become "_"; ".", ".." and empty become "_".
    static QString safename(const QString &name);

private:
    QString pagepath(const QString &dir, const QString &name, const QString &code);

    ZvCentralQuery &m_central;
    QString m_folder;
    QString m_names;
    std::function<void(const QString &)> m_log;
    QSet<QString> m_used;
    QString m_page; // the page template, read at the first page
    QString m_card; // the card template, read at the first page
};
