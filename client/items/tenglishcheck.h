// The oral-English text checker: cuts the standard text of an item's
// knowledge document and the recognised text into words, matches them in
// order, marks the standard words that were not heard and derives the share
// of matched words and of fully matched sentences. Works on characters (for
// ASCII texts these are the bytes). Made for one scoring; any thread.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Tenglishcheck
{
public:
    struct WordEntry {
        int position = 0; // index in standardtext where the word's stretch begins
        QString word;
        bool matched = false;
    };

    // One word of a cut text with the index where its stretch begins.
    struct Word {
        QString text;
        int position = 0;
    };

    // The standard text marked against the recognised text; "" when the
    // knowledge document's root is not "root".
    QString comparetext(const QString &knowledgexml, const QString &recognized);
    void getratios(double &sentence, double &word) const;
    void clear();
    static QString warningspan(const QString &text);

    QString standardtext;
    QMap<int, WordEntry> wordmap;
    double sentenceratio = 1.0;
    double wordratio = 1.0;
};

// The words of text, with empty words where two separators follow a word.
QStringList splitwords(const QString &text);
// The same cut with each word's starting index.
QList<Tenglishcheck::Word> splitwordsAt(const QString &text);
