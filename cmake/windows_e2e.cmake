# The end-to-end test programs (tests/*.cpp) that also run against the
# Windows build, ZarnGG.exe under Wine. The Linux build groups them in the
# target windows_e2e_programs; the Windows build runs them.
set(ZARN_WINDOWS_E2E scan_e2e_test rename_e2e_test list_e2e_test zip_e2e_test sevenz_e2e_test multipart_e2e_test
    driver_e2e_test audit_e2e_test rename_property_test dat_e2e_test words_e2e_test dry_run_e2e_test)
