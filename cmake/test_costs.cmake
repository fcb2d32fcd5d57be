# Seconds each of the longest tests took in the sanitizer build (the slowest
# flavour; the order is much the same in the others). ctest starts the tests of
# highest COST first when the build tree holds no timings of an earlier run, as
# in a fresh CI clone; without them the longest tests could start last and run
# alone on one core at the end. Approximate figures: update when a test's
# running time changes much (ctest keeps its own figures in
# Testing/Temporary/CTestCostData.txt of a build tree). Taken from a whole
# sanitizer run at 8 jobs on a loaded machine, the print, replay and drawing
# end-to-end tests again after their checks were made cheaper.
set(ZV_TEST_COSTS
  drawscript_e2e_tests 209
  spool_print_stamp_e2e_tests 163
  spool_print_e2e_tests 123
  zvrender_tests 103
  zvhost_tests 102
  spool_print_banding_sample_e2e_tests 102
  ui_module_tests 87
  spool_print_mono_colour_e2e_tests 86
  spool_print_banding_e2e_tests 73
  arrange_print_e2e_tests 67
  arrange_page_files_e2e_tests 64
  streamdump_e2e_tests 58
  spool_print_blank_sides_e2e_tests 55
  spool_store_e2e_tests 51
  output_replay_colour_e2e_tests 50
  spool_print_pages_e2e_tests 46
  ui_driverdata_tests 44
  ui_framework_tests 43
  ui_printer_e2e_tests 43
  output_replay_e2e_tests 40
  ui_printticket_tests 38
  output_replay_forward_e2e_tests 37
  zvhost_uimanager_tests 36
  streamdump_index_e2e_tests 35
  output_replay_agree_e2e_tests 33
  analyser_tests 31
  ui_stamp_tests 30
  ui_formdlg_dialog_tests 29
  jpeg_corpus_tests 27
  ui_formdlg_host_tests 27
  stream_kernel_tests 27
  zvhost_stamprender_tests 27
  stamp_image_fuzz 27
  analyser_readback_e2e_tests 20
  zvrender_paper_e2e_tests 25
  spool_tests 24
  zvhost_properties_tests 24
  streamdump_image_e2e_tests 23
  platform_ddi_tests 22
  zvhost_stamps_tests 21
  platform_spool_tests 21
  zvhost_ticket_tests 19
  ui_formdlg_net_tests 19
  ui_printer_tests 19
  uicore_install_tests 19
  jpeg_tests 19
  ui_forms_tests 19
  ui_stamp_tint_e2e_tests 19
  zvhost_form_image_tests 18
  mono_frame_tests 17
  engine_core_tests 16
  ui_controls_tests 16
  zvhost_dialog_tests 15
  ui_forms_host_tests 15
  mono_parts_tests 14
  spool_special_tests 14
  arrange_print_tests 13
  ui_settings_tests 13
  spool_store_tests 13
  analyser_differential_tests 12
  zvhost_driverdata_tests 12
  zvhost_devmode_tests 12
  gsn_tests 12
  zvrender_escape_e2e_tests 12
  output_tint_tests 11
  ui_arranger_e2e_tests 11
  zvhost_photo_sample_tests 10
  resources_generator_tests 10
)
