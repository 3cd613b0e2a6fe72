#include "tzvquestioninfo.h"

#include "zvcrashguard.h"

#include <QDebug>

tzvQuestionInfo::tzvQuestionInfo(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("questioninfo");
}

QString tzvQuestionInfo::Getwheresql()
{
    return zvGuarded("tzvQuestionInfo", "Getwheresql", QString(), [&] {
        // The difficulty compares as its one-decimal text would.
        const double difficulty = QString::number(double(difficultypoint), 'f', 1).toDouble();
        wherebinds = QVariantList{difficulty, sensitometry, interactionType, begintime,
                                  endtime + QStringLiteral(" 23")};
        QString sql = QStringLiteral("select guid from questioninfo where difficultypoint>=?"
                                     " and sensitometry>=?  and interactionType=?  and updatetime between ? and ?");
        if (interactionType <= 3) {
            sql += QStringLiteral(" and knowledgeguid=?");
            wherebinds << knowledgeguid;
        }
        qDebug() << "wheresql:" << sql;
        return sql;
    });
}

QString tzvQuestionInfo::Getguidlist()
{
    return zvGuarded("tzvQuestionInfo", "Getguidlist", QString(), [&] {
        const QString sql = Getwheresql();
        return Getobjliststr(sql, 1, wherebinds);
    });
}

void tzvQuestionInfo::Getguidtimemap(QMap<QString, QString> &map)
{
    map.clear();
    for (objlistpos = objlist.begin(); objlistpos != objlist.end(); ++objlistpos) {
        objmap = objlistpos.value();
        map.insert(objmap.value(QStringLiteral("guid")).toString(), objmap.value(QStringLiteral("updatetime")).toString());
    }
}
