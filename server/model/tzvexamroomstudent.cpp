#include "tzvexamroomstudent.h"

tzvexamroomstudent::tzvexamroomstudent(QObject *parent)
    : tzvmodelparent(parent)
{
}
