/*
 * Fills a component registry with the engine's built-in component types, each paired with the text
 * by which content names it. The one function runs straight through and keeps no state: each line
 * hands the registry a C++ type and its name. The header only forward-declares ComponentRegistry,
 * so a caller can start the registration without pulling in the component headers, which are
 * gathered here instead.
 */
#include "engine/EngineComponents.h"

#include "engine/AudioSource.h"
#include "engine/AutoDestruction.h"
#include "engine/ComponentRegistry.h"
#include "engine/ParticleSystem.h"
#include "engine/animation/Animator.h"
#include "engine/camera/Camera.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshLink.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/pool/DespawnIn.h"
#include "engine/pool/PoolsManager.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/render/Vignette.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Picture.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/Widget.h"

namespace quillet {

// A new engine component needs its include above and a line here. The name is a separate literal,
// not derived from the type, so renaming a class leaves content untouched, while changing a
// literal changes what content has to write.
void RegisterEngineComponents(ComponentRegistry& registry) {
    registry.Register<AudioSource>("AudioSource");
    registry.Register<ParticleSystem>("ParticleSystem");
    registry.Register<PoolsManager>("PoolsManager");
    registry.Register<DespawnIn>("DespawnIn");
    registry.Register<AutoDestruction>("AutoDestruction");
    registry.Register<Rigidbody>("Rigidbody");
    registry.Register<BoxCollider>("BoxCollider");
    registry.Register<SphereCollider>("SphereCollider");
    registry.Register<CapsuleCollider>("CapsuleCollider");
    registry.Register<NavMeshAgent>("NavMeshAgent");
    registry.Register<NavMeshLink>("NavMeshLink");
    registry.Register<NavMeshSurface>("NavMeshSurface");
    registry.Register<Animator>("Animator");
    registry.Register<Camera>("Camera");
    registry.Register<MeshRenderer>("MeshRenderer");
    registry.Register<LineRenderer>("LineRenderer");
    registry.Register<TrailRenderer>("TrailRenderer");
    registry.Register<Light>("Light");
    registry.Register<Vignette>("Vignette");
    // From here on the types live in the nested ui namespace, but their names drop the prefix:
    // ui::Text is plain "Text". UI and other components share one set of names, so a new one must
    // differ from those above too.
    registry.Register<ui::Widget>("Widget");
    registry.Register<ui::Canvas>("Canvas");
    registry.Register<ui::Text>("Text");
    registry.Register<ui::Image>("Image");
    registry.Register<ui::Picture>("Picture");
    registry.Register<ui::Button>("Button");
    registry.Register<ui::Slider>("Slider");
    registry.Register<ui::Toggle>("Toggle");
    registry.Register<ui::Dropdown>("Dropdown");
    registry.Register<ui::InputField>("InputField");
    registry.Register<ui::ScrollList>("ScrollList");
    registry.Register<ui::AlphaGroup>("AlphaGroup");
}

}  // namespace quillet
