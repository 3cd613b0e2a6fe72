// The scorer of one candidate's whole paper: every question of the
// candidate's answer database (zvproxydata/db/<GUID>.db) gets its score,
// written back in one transaction, and the total comes back. Choice
// questions are compared with their keys, the typing test takes the share
// of the rule's text that the stored typed text matches (or, for an answer
// packed by the exam client, the percentage its evaluated rule holds), every other operation question the share of
// its rule weight whose assessed value matches the expected one. Keys, full
// marks, types, expected values and weights come from the question store
// (proxy.db's paper), never from the answer database.
//
// A scorer is used by one thread at a time (the summing thread keeps one;
// the hand-in makes one per call); it reads one snapshot of the question
// store per call and takes no lock of the shared services object.
#pragma once

#include <QObject>
#include <QString>

class tzvCommitStudentXml : public QObject
{
    Q_OBJECT

public:
    explicit tzvCommitStudentXml(QObject *parent = nullptr);

    // name: the candidate's guid, in any case (the answer database is named
    // with it upper-cased). True: the scores are stored (or there was no
    // file to store them in) and total is the candidate's score, rounded to
    // a whole number when the full marks exceed 10. False: errtext says why,
    // total is not to be used and nothing was stored.
    bool GetCommitPaperScore(const QString &name, float &total);

    // True when a stored answer text is a packed folder (the exam client's
    // answer files) rather than the typed text of the paper page.
    static bool packedAnswer(const QString &content);
    // Question types the component never scores (RUDEmail, RUDPhotoshop):
    // their rules keep no value.
    static bool neverEvaluated(int type);
    // Whether the evaluation hands a stored answer of this type to the
    // component as a packed folder: the operation types but the typing
    // test (typed text or a packed folder) and those never evaluated.
    static bool unpackedAtEvaluation(int type);
    // Whether content unpacks as a packed folder, as the component unpacks
    // it (into a temporary folder, removed again).
    static bool readableAnswer(const QByteArray &content);

    QString errtext;
    // 1: the rules of section 9999, item 5 count as matched.
    int autoupdateitem = 0;
};
