/* A resource-only UI resource module for the install and manager tests. */
int zv_uicore_install_test_resources_anchor;
