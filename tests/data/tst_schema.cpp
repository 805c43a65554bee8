#include <QtTest>
class TestSchema : public QObject { Q_OBJECT };
QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
