#include "zvquestionexporter.h"

namespace {
ZvQuestionExporter::Factory exporterFactory = nullptr;
}

void ZvQuestionExporter::setFactory(Factory factory)
{
    exporterFactory = factory;
}

ZvQuestionExporter *ZvQuestionExporter::create()
{
    return exporterFactory ? exporterFactory() : nullptr;
}
