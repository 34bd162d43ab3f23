# find_package(dataindexbx): the imported targets dataindexbx::dataindexbx (the plug-in with
# its seven exports and the public headers), dataindexbx::api (the public C++ API,
# api/dataindexbx_api.h) and dataindexbx::dataindexhost (the host index).
include(${CMAKE_CURRENT_LIST_DIR}/dataindexbxTargets.cmake)
