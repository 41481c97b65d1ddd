/*
 * Loads qtbase_ru from Qt's translations folder and installs it on the application; the translator
 * is named after the file, so a later call finds it and returns true.
 */
#include "editor/gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace editor {

bool InstallRussianTranslations(QCoreApplication& aApplication) {
    const QString name = QStringLiteral("qtbase_ru");
    if (aApplication.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    translator->setObjectName(name);
    translator->setParent(&aApplication);
    return QCoreApplication::installTranslator(translator.release());
}

} // namespace editor
