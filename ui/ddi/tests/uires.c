/* A resource-only module for the UI resource tests. */
int zv_ui_ddi_test_resources_anchor;
