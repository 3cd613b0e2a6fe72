#include "zvexamstateslot.h"

#include "tzvexamstate.h"
#include "zvcommon.h"
#include "zvcrashguard.h"

namespace {

QSharedPointer<TZVExamState> newRecord()
{
    // Deleted by the last reader, on whichever thread that is; the record
    // has no parent, timers or connections.
    return QSharedPointer<TZVExamState>(new TZVExamState(nullptr));
}

} // namespace

// A failed read is no missing row: the settings in place stay.
const char ZvExamStateSlot::kUnread[] = "读取考试控制失败";

ZvExamStateSlot::ZvExamStateSlot()
    : state(newRecord())
{
}

ZvExamStateSlot::~ZvExamStateSlot() = default;

QSharedPointer<TZVExamState> ZvExamStateSlot::current() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return state;
}

void ZvExamStateSlot::fill(TZVExamState &record, const QVariantMap &row)
{
    record.doc.clear();
    record.doc.setContent(row.value(QStringLiteral("examstate")).toString());
    record.xmltoobj();
    record.examneedsknowtics = row.value(QStringLiteral("examneedsknowtics")).toString();
    record.currentmap = row;
    record.Parsepaperinfo();
    record.Afterload();
}

QString ZvExamStateSlot::reload(const QString &dbfile)
{
    return zvGuarded("ZvExamStateSlot", "reload", QStringLiteral("ERR"), [&]() -> QString {
        TZVExamState reader;
        reader.databasename = dbfile;
        reader.Getobj(QStringLiteral("select * from Examination_examrtactics limit 0,1"));
        if (reader.readfailed)
            return QString::fromUtf8(kUnread);
        if (reader.currentmap.isEmpty())
            return QStringLiteral("没有参数");
        return load(reader.currentmap);
    });
}

QString ZvExamStateSlot::load(const QVariantMap &row)
{
    return zvGuarded("ZvExamStateSlot", "load", QStringLiteral("ERR"), [&]() -> QString {
        if (!row.contains(QStringLiteral("examstate")))
            return QStringLiteral("考试控制为空");
        std::lock_guard<std::mutex> serial(reloadmutex);
        const QSharedPointer<TZVExamState> previous = current();
        QSharedPointer<TZVExamState> loaded = newRecord();
        // A load writes over the earlier settings without clearing them
        // first: halves that a short daily window does not set stay.
        loaded->morningstart = previous->morningstart;
        loaded->morningend = previous->morningend;
        loaded->noonstart = previous->noonstart;
        loaded->noonend = previous->noonend;
        fill(*loaded, row);

        if (loaded->GETbackdata() == 1)
            backdataflag = 1;
        std::lock_guard<std::mutex> lock(mutex);
        state.swap(loaded);
        return QString();
    });
}
