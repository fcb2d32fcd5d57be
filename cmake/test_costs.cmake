# Seconds each of the longest tests took in the sanitizer build (the slowest
# flavour; the order is much the same in the others). ctest starts the tests of
# highest COST first when the build tree holds no timings of an earlier run, as
# in a fresh CI clone; without them the longest tests could start last and run
# alone on one core at the end. Approximate figures: update when a test's
# running time changes much (ctest keeps its own figures in
# Testing/Temporary/CTestCostData.txt of a build tree). The print end-to-end
# groups, zvhost and zvrender tests from the merged tree's sanitizer run on 8
# cores at low load, the whole-sample banding case scaled for its one-page
# monochrome pass.
set(ZV_TEST_COSTS
  output_replay_colour_e2e_tests 117
  spool_print_banding_sample_e2e_tests 115
  output_replay_e2e_tests 103
  spool_print_mono_colour_e2e_tests 101
  spool_print_banding_e2e_tests 100
  spool_print_pages_e2e_tests 100
  zvhost_tests 98
  spool_print_e2e_tests 91
  zvrender_tests 87
  ui_printticket_tests_read 80
  output_replay_agree_e2e_tests 65
  ui_module_tests 60
  ui_printticket_tests_keywords 55
  ui_driverdata_tests 54
  ui_printticket_tests 45
  spool_store_e2e_tests 32
  output_replay_forward_e2e_tests 32
  zvhost_ticket_tests 29
  streamdump_e2e_tests 29
  printticket_convert_fuzz 26
  streamdump_index_e2e_tests 25
  spool_tests 25
  zvrender_escape_e2e_tests 24
  streamdump_image_e2e_tests 22
  zvhost_devmode_tests 20
  resources_generator_tests 20
  mono_frame_tests 20
  uicore_install_tests 19
  stream_kernel_tests 19
  ui_settings_tests 17
  jpeg_corpus_tests 17
  zvhost_driverdata_tests 16
  zvrender_paper_e2e_tests 15
  zvhost_photo_sample_tests 15
  streamdump_tests 15
  jpeg_tests 14
  zvrender_text_e2e_tests 12
  uicore2_tests 12
  engine_core_tests 12
  streamdump_mono_image_e2e_tests 10
  streamdump_mono_e2e_tests 10
  output_colour_tests 10
  zvhost_resources_tests 9
  spool_special_tests 9
  gsn_snmpd_tests 9
  spool_e2e_tests 8
  output_colour_lcms_tests 8
  gsn_tests 8
  spool_store_tests 7
  output_tint_tests 7
  platform_xml_tests 6
  spool_render_e2e_tests 5
  output_plane_compress_tests 5
)
