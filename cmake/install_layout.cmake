# Where an installation puts things, under CMAKE_INSTALL_PREFIX (GNUInstallDirs names).
include(GNUInstallDirs)
# penlore-devserver is a development tool: it lives in the package's own library folder, not on PATH.
set(PENLORE_INSTALL_PKGLIBDIR "lib/penlore")
# The SQL the devserver applies (bootstrap.sql, migrations/).
set(PENLORE_INSTALL_BACKEND_DATADIR "${CMAKE_INSTALL_DATADIR}/penlore/backend")
# The devserver finds that folder relative to its own executable, so the prefix can move.
file(RELATIVE_PATH PENLORE_DEVSERVER_SQL_FROM_EXECUTABLE
     "/prefix/${PENLORE_INSTALL_PKGLIBDIR}" "/prefix/${PENLORE_INSTALL_BACKEND_DATADIR}")
