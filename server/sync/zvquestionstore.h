// The question store: the room's active paper and what the paper pool and
// scoring need of proxy.db, in memory. tzvsyndata::LoadQuestionToMap builds
// a new store whole on its own thread and publishes it with one swap under
// a lock; a reader (job threads, the paper pool, the scoring workers) takes
// current() once and keeps that snapshot while it reads, so it never sees a
// half-built map. A published store is never changed again.
//
// Rows are the record base's row maps: keys are the column names without
// the table name and "_" ("guid", "content", ...), "FK_" columns keep their
// whole name; every value is text. A guid used as a key is the text stored
// in the table unless the comment says it is upper-cased.
#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

struct ZvQuestionStore
{
    using Rows = QMap<QString, QVariantMap>;

    Rows AssessmentguidItemmap;                  // question guid → question row (active papers)
    Rows AssessmentguidOptionmap;                // question guid → (upper-cased option guid → content); an entry per active question
    QMap<QString, Rows> AssessmentguidOptionrowmap; // question guid → option guid → option row
    QMap<QString, Rows> AssessmentguidRulemap;   // question guid → rule guid → rule row (every rule)
    Rows Ruleitemmap;                            // rule guid → rule row (every rule)
    Rows Commitpapermap;                         // question guid → guid, answer, score, interactionType (every question)
    QMap<QString, float> Ruleweightmap;          // question guid → sum of its rule weights
    QMap<QString, QString> Imagefilemap;         // upper-cased image guid → that guid + file extension
    QMap<QString, QString> Materialcontentmap;   // question guid → its answer material's content
    QMap<QString, QString> Rulexmlmap;           // question guid → its client rule document
    QMap<int, QVariantMap> Questionrecord;       // 1..N: guid, interactionType of every question
    QMap<int, QVariantMap> Material;             // 1..N: guid, question guid of every answer material
    Rows Materialkeymap;                         // question guid → its (last) material row

    // The published store; an empty one before the first load. Any thread.
    static QSharedPointer<const ZvQuestionStore> current();
    static void publish(QSharedPointer<const ZvQuestionStore> store);
};
