/* A resource-only module for the drawing service tests. */
int zv_uicore_services_test_resources_anchor;
