// Where the hosted cloud lives. Left empty, the page runs without a cloud
// account (and uses the local API when served by `pilvo serve`). A deployment
// replaces both values with its project's address and publishable key.
window.PILVO_CLOUD = {
  url: "",
  publishableKey: ""
};
