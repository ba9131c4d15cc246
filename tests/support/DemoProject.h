#pragma once
// A fresh copy of the demo project for a test to change at will.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace rvf::test {

// Copies the demo project's four files into `directory` (made if needed) and
// returns the path of the copied project file.
inline QString copyDemoProject(const QString &directory)
{
    QDir().mkpath(directory);
    for (const char *name : {"demo.prj", "demo.mdf", "demo.rdf", "demo.kel"}) {
        const QString from = QString::fromStdString(examplePath(std::string("demo/") + name));
        EXPECT_TRUE(QFile::copy(from, directory + "/" + name)) << name;
    }
    return directory + "/demo.prj";
}

} // namespace rvf::test
